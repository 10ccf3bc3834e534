// The menu graph of a manifest: names resolve, every menu hangs off the
// root, no menu opens itself (the reader would recurse until it ran out of
// stack), and the deepest chain stays within the levels the reader follows.
#include <map>

#include "item_types.h"
#include "manifest.h"

namespace builder {
namespace {

class GraphWalk {
 public:
  GraphWalk(const Manifest& m, Diagnostics& d) : m_(m), d_(d) {}

  void visit(const MenuSpec& menu, int depth) {
    path_.push_back(&menu);
    for (const ItemSpec& item : menu.items) {
      const MenuSpec* target = item.menu.empty() ? nullptr : m_.find(item.menu);
      if (target == nullptr) continue;
      if (on_path(target)) {
        if (!cycles_.emplace(&item, true).second) continue;
        d_.error(m_.file, item.menu_line, "menu '" + target->name + "' is reachable from itself: " + cycle(target));
      } else if (depth + 1 > kMaxMenuDepth) {
        if (too_deep_.emplace(target, true).second) {
          d_.error(m_.file, item.menu_line,
                   "menu '" + target->name + "' is nested " + std::to_string(depth + 1) +
                       " deep; the reader follows menus " + std::to_string(kMaxMenuDepth) + " deep");
        }
      } else if (depth_[target] < depth + 1) {
        // A menu reached again by a longer way is walked again, so the
        // depth limit sees the longest chain.
        depth_[target] = depth + 1;
        visit(*target, depth + 1);
      }
    }
    path_.pop_back();
  }

  bool reached(const MenuSpec* menu) const { return depth_.contains(menu); }
  void mark_root(const MenuSpec* root) { depth_[root] = 1; }

 private:
  bool on_path(const MenuSpec* menu) const {
    for (const MenuSpec* p : path_) {
      if (p == menu) return true;
    }
    return false;
  }

  std::string cycle(const MenuSpec* target) const {
    std::string out;
    bool inside = false;
    for (const MenuSpec* p : path_) {
      inside = inside || p == target;
      if (inside) out += p->name + " > ";
    }
    return out + target->name;
  }

  const Manifest& m_;
  Diagnostics& d_;
  std::vector<const MenuSpec*> path_;
  std::map<const MenuSpec*, int> depth_;
  std::map<const MenuSpec*, bool> too_deep_;
  std::map<const ItemSpec*, bool> cycles_;
};

}  // namespace

void check_menu_graph(const Manifest& m, Diagnostics& d) {
  for (const MenuSpec& menu : m.menus) {
    for (const ItemSpec& item : menu.items) {
      if (!item.menu.empty() && m.find(item.menu) == nullptr) {
        d.error(m.file, item.menu_line, "there is no menu '" + item.menu + "' (define it as [menus." + item.menu + "])");
      }
    }
  }
  const MenuSpec* root = m.find("root");
  if (root == nullptr) return;
  GraphWalk walk(m, d);
  walk.mark_root(root);
  walk.visit(*root, 1);
  for (const MenuSpec& menu : m.menus) {
    if (!walk.reached(&menu)) {
      d.error(m.file, menu.line, "menu '" + menu.name + "' cannot be reached from the root menu: no item opens it");
    }
  }
}

}  // namespace builder
