/*
 * Judges standings already gathered, asking nobody itself; a nullopt among them refuses.
 */
#include "mesh/standstill.h"

#include <algorithm>

namespace pos::mesh {

bool may_go_on_from(const Standing& own, const std::vector<std::optional<Standing>>& others) {
  // With `others` empty, `gone_back` alone decides; equal positions pass.
  return own.gone_back && std::ranges::all_of(others, [&](const std::optional<Standing>& other) {
           return other && (!other->gone_back || other->last <= own.last);
         });
}

}  // namespace pos::mesh
