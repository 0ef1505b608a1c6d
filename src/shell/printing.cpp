/*
 * Sets the paper for a single receipt print. prepare_receipt_print stores a height, and the view's
 * next print signal takes it into the page setup and the print settings. The page must therefore
 * announce the height before it prints; a print without one keeps the default paper.
 */
#include "shell/printing.h"

#include <optional>
#include <utility>

#include "base/error.h"

namespace pos::shell {
namespace {

constexpr double kReceiptWidthMm = 80;
constexpr double kMaxHeightMm = 20'000;

// Empty when no receipt is due. A second announcement before the print replaces the first.
std::optional<double> next_height_mm;

// Leaves the printing itself to the view, which alone knows the frame that asked for it.
gboolean choose_paper(WebKitWebView*, WebKitPrintOperation* operation) {
  const auto height_mm = std::exchange(next_height_mm, std::nullopt);
  if (!height_mm) return FALSE;
  auto* paper =
      gtk_paper_size_new_custom("receipt", "80 mm receipt", kReceiptWidthMm, *height_mm, GTK_UNIT_MM);
  g_autoptr(GtkPageSetup) page = gtk_page_setup_new();
  gtk_page_setup_set_paper_size(page, paper);
  for (const auto set_margin : {gtk_page_setup_set_top_margin, gtk_page_setup_set_bottom_margin,
                                gtk_page_setup_set_left_margin, gtk_page_setup_set_right_margin}) {
    set_margin(page, 0, GTK_UNIT_MM);
  }
  g_autoptr(GtkPrintSettings) print_settings = gtk_print_settings_new();
  gtk_print_settings_set_paper_size(print_settings, paper);
  // The page setup and the settings hold their own copies of the size by now.
  gtk_paper_size_free(paper);
  webkit_print_operation_set_page_setup(operation, page);
  webkit_print_operation_set_print_settings(operation, print_settings);
  return FALSE;
}

}  // namespace

void enable_receipt_printing(WebKitWebView* view) {
  on_signal(view, "print", choose_paper);
}

void prepare_receipt_print(double height_mm) {
  // Both bounds are allowed, so 1 and 20,000 pass. NaN fails the comparisons and is refused like a
  // height out of range.
  require(height_mm >= 1 && height_mm <= kMaxHeightMm, "The receipt's length is not printable.");
  next_height_mm = height_mm;
}

}  // namespace pos::shell
