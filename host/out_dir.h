// The folder that snapshots and screenshots go to (--out DIR): made on
// first use, parents included, so that a run may name one that does not
// exist yet.
#pragma once

#include <string>

namespace host {

// Makes `dir` unless it is there; false with "DIR: reason" when it cannot.
bool make_out_dir(const std::string& dir, std::string* error);

}  // namespace host
