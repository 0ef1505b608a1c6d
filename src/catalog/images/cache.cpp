#include "catalog/images/cache.h"

#include <condition_variable>
#include <set>

#include "auth/tokens.h"
#include "base/bytes.h"
#include "base/text.h"
#include "catalog/images/thumbnail.h"
#include "catalog/products.h"

namespace pos::catalog {
namespace {

using namespace std::chrono_literals;

constexpr std::size_t kMaxIds = 100;
constexpr int kMetadataPageSize = 100;
constexpr int kMaxMetadataPages = 20;
constexpr std::uint64_t kImageDownloadMaxBytes = 8 << 20;
constexpr std::int64_t kImageCacheMaxBytes = 32 << 20;

struct ImageScope {
  std::string merchant_id;
  std::string store_id;

  bool operator==(const ImageScope&) const = default;
};

ImageScope read_image_scope(db::Connection& db) {
  const auto row = db.row(R"(
      SELECT a.merchant_id, d.store_id, COALESCE(a.merchant_type,'') FROM auth_session a
      JOIN device_sync_state d ON d.device_id=(SELECT value FROM device_metadata WHERE key='deviceId')
      WHERE a.id='current')");
  ImageScope scope{row.text(0), row.text(1)};
  require(is_one_of(replace_all(unicode_lower(trim(row.text(2))), "-", "_"),
                    {"dairy", "dairy_store", "clothing_apparel"}),
          "Product image cache is not enabled for this merchant type");
  return scope;
}

// Pictures come only from the cloud's own origin, and only over HTTPS.
std::optional<std::string> resolve_image_url(const std::string& base_url, const Json& image) {
  const auto reference = image.is_string() ? image.as_string() : image["url"].as_string();
  const auto url = reference ? api::resolve_on_same_origin(base_url, *reference) : std::nullopt;
  return url && url->starts_with("https:") ? url : std::nullopt;
}

// None when this picture is unusable; throws TransportError when its server cannot be reached.
std::optional<std::string> download_thumbnail(const net::HttpClient& client, const std::string& url) {
  bool answered = false;
  std::string bytes;
  const auto on_head = [&](const net::HttpResponse& head) {
    answered = true;
    require(head.ok() && head.content_length.value_or(0) <= kImageDownloadMaxBytes,
            "The image is unavailable");
  };
  const auto on_body = [&](std::string_view piece) {
    if (bytes.append(piece).size() > kImageDownloadMaxBytes) throw net::BodyTooLarge();
  };
  try {
    client.stream({.url = url}, {on_head, on_body});
    return make_product_thumbnail(bytes);
  } catch (const Error&) {
    if (!answered) throw;
    return std::nullopt;
  }
}

// The cache of the signed-in merchant's store, as far as some products are concerned. Each step opens a
// connection of its own, so that none is held while the cloud or a picture's server is waited for.
class ImageCache {
 public:
  // Reads the scope on `db`, which it does not keep.
  ImageCache(const AppState& state, const std::vector<std::string>& product_ids, db::Connection& db)
      : state_(state), ids_(product_ids), scope_(read_image_scope(db)) {}

  std::map<std::string, std::string> read(db::Connection& db) const {
    std::map<std::string, std::string> images;
    for (const auto& picture : current_pictures(db)) {
      if (auto row = cached(db, picture); row.next()) {
        images[picture.product_id] = "data:" + row.text(0) + ";base64," + base64_encode(row.blob(1));
      }
    }
    return images;
  }

  void refresh() {
    learn_current_urls();
    const auto pictures = prune();
    const net::HttpClient client({.connect_timeout = 3s, .timeout = 8s, .follow_redirects = false});
    for (const auto& picture : pictures) {
      if (is_cached(picture)) continue;
      const auto thumbnail = download_thumbnail(client, picture.url);
      if (thumbnail && !store_if_room(picture, *thumbnail)) return;
    }
  }

 private:
  struct Picture {
    std::string product_id;
    std::string url;
  };

  db::Connection open() const { return db::open_db(state_.db_path); }

  void check_scope(db::Connection& db) const {
    require(read_image_scope(db) == scope_, "Merchant changed during image sync");
  }

  std::vector<Picture> current_pictures(db::Connection& db) const {
    constexpr std::string_view kActiveProducts = R"(
        SELECT id, COALESCE(details_json,'') FROM products
        WHERE id IN (SELECT value FROM json_each(?2)) AND store_id=?1
          AND status='ACTIVE' AND archived_at IS NULL AND COALESCE(deleted,0)=0
        ORDER BY +name)";
    std::vector<Picture> pictures;
    for (const auto& row : db.query(kActiveProducts, scope_.store_id, to_json_text(ids_))) {
      const Json details = Json::try_parse(row.text(1));
      if (auto url = resolve_image_url(state_.api_base_url, details["imageUrl"]))
        pictures.push_back({row.text(0), *url});
    }
    return pictures;
  }

  db::Statement cached(db::Connection& db, const Picture& picture) const {
    return db.query(R"(SELECT mime,bytes FROM dairy_product_images
                       WHERE merchant_id=?1 AND store_id=?2 AND product_id=?3 AND source_url=?4)",
                    scope_.merchant_id, scope_.store_id, picture.product_id, picture.url);
  }

  bool is_cached(const Picture& picture) const {
    auto db = open();
    check_scope(db);
    return cached(db, picture).next();
  }

  void learn_current_urls() {
    auto token = auth::read_access_token(state_);
    std::optional<std::string> cursor;
    for (int number = 0; number < kMaxMetadataPages; ++number) {
      Json page;
      try {
        page = auth::get_json_with_token_refresh(
            state_, catalog_seed_path(scope_.store_id, kMetadataPageSize, cursor), token);
      } catch (const Error&) {
        return;  // the stored URLs may still be worth fetching
      }
      store_urls(page["products"]);
      if (page["hasMore"] == false) return;
      const auto next = required(page["nextCursor"].as_string(), "Missing image catalog cursor");
      require(next != cursor.value_or(""), "Image catalog cursor did not advance");
      cursor = next;
    }
  }

  void store_urls(const Json& products) const {
    require(products.is_array(), "Image metadata unavailable");
    auto db = open();
    auto transaction = db.begin_immediate();
    check_scope(db);
    for (const auto& product : products.items()) {
      require(product["storeId"] == scope_.store_id, "Image catalog belongs to another store");
      const auto& id = product["id"].text();
      if (product.contains("thumbnail") && std::ranges::count(ids_, id) > 0 &&
          db.has_row("SELECT 1 FROM products WHERE id=?1 AND store_id=?2", id, scope_.store_id)) {
        merge_product_details(db, id, Json::object({{"thumbnail", product["thumbnail"]}}));
      }
    }
    transaction.commit();
  }

  // Drops the thumbnails of products that are gone or have no picture, and lists what is to be fetched.
  std::vector<Picture> prune() const {
    auto db = open();
    check_scope(db);
    db.run(R"(
        DELETE FROM dairy_product_images WHERE merchant_id=?1 AND store_id=?2 AND NOT EXISTS(
            SELECT 1 FROM products p
            WHERE p.id=dairy_product_images.product_id AND p.store_id=?2
              AND p.status='ACTIVE' AND p.archived_at IS NULL AND COALESCE(p.deleted,0)=0
              AND json_extract(p.details_json,'$.imageUrl') IS NOT NULL))",
           scope_.merchant_id, scope_.store_id);
    return current_pictures(db);
  }

  bool store_if_room(const Picture& picture, const std::string& thumbnail) const {
    auto db = open();
    auto transaction = db.begin_immediate();
    check_scope(db);
    const auto others = db.value<std::int64_t>(R"(
        SELECT COALESCE(SUM(length(bytes)),0) FROM dairy_product_images
        WHERE merchant_id=?1 AND store_id=?2 AND product_id<>?3)",
                                               scope_.merchant_id, scope_.store_id, picture.product_id);
    if (others + std::ssize(thumbnail) > kImageCacheMaxBytes) return false;
    db.run("INSERT OR REPLACE INTO dairy_product_images VALUES(?1,?2,?3,?4,'image/png',?5)",
           scope_.merchant_id, scope_.store_id, picture.product_id, picture.url, db::Blob{thumbnail});
    transaction.commit();
    return true;
  }

  const AppState& state_;
  const std::vector<std::string>& ids_;
  const ImageScope scope_;
};

// One refresh runs at a time, and one more may wait for it. A newer one takes the waiting one's place and its
// products too, and the one it replaces answers from the cache at once. The page asks for a refresh whenever
// the products on screen change, so against a slow or silent cloud waiting refreshes would otherwise gather
// without end, each holding a thread that a search or a sale is then queued behind.
class RefreshTurns {
 public:
  // Held for the run of one refresh, which covers the products of those it took over too.
  class Turn {
   public:
    Turn(RefreshTurns& turns, std::vector<std::string> product_ids)
        : turns_(turns), product_ids_(std::move(product_ids)) {}
    Turn(const Turn&) = delete;
    ~Turn() { turns_.end(); }

    const std::vector<std::string>& product_ids() const { return product_ids_; }

   private:
    RefreshTurns& turns_;
    std::vector<std::string> product_ids_;
  };

  // None when a newer refresh has taken this one over.
  std::optional<Turn> wait(const std::vector<std::string>& product_ids) {
    std::unique_lock lock(mutex_);
    waiting_ids_.insert(product_ids.begin(), product_ids.end());
    const auto ticket = ++newest_;
    changed_.notify_all();
    changed_.wait(lock, [&] { return !running_ || newest_ != ticket; });
    if (newest_ != ticket) return std::nullopt;
    running_ = true;
    const auto ids = std::exchange(waiting_ids_, {});
    return std::optional<Turn>(std::in_place, *this, std::vector<std::string>(ids.begin(), ids.end()));
  }

 private:
  void end() {
    const std::lock_guard lock(mutex_);
    running_ = false;
    changed_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  bool running_ = false;
  std::uint64_t newest_ = 0;
  std::set<std::string> waiting_ids_;
};

void sync_product_images(const AppState& state, const std::vector<std::string>& product_ids) {
  static RefreshTurns product_image_turns;
  const auto turn = product_image_turns.wait(product_ids);
  if (!turn) return;
  try {
    auto cache = [&] {
      auto db = db::open_db(state.db_path);
      return ImageCache(state, turn->product_ids(), db);
    }();
    cache.refresh();
  } catch (const Error&) {
    // What was stored before the failure stays, and the next refresh goes on from there.
  }
}

}  // namespace

std::map<std::string, std::string> product_images(const AppState& state,
                                                  const std::vector<std::string>& product_ids, bool refresh) {
  require(product_ids.size() <= kMaxIds, "Too many image requests");
  if (refresh) sync_product_images(state, product_ids);
  auto db = db::open_db(state.db_path);
  return ImageCache(state, product_ids, db).read(db);
}

}  // namespace pos::catalog
