// The folder Tolvane works in when the desktop menu starts it. A menu starts programs in the
// user's home folder, where a "config.txt" of some other program may lie; Tolvane then keeps its
// own in "tolvane" under the user's data folder instead.
#pragma once

#include <string>

namespace tolvane {

/// "tolvane" in the user's data folder ($XDG_DATA_HOME, or ~/.local/share).
std::string MenuFolder();

/// Creates MenuFolder() if needed (readable by the user only) and makes it the current folder.
/// Returns its path. Raises AppError naming the folder when it cannot be made or entered.
std::string EnterMenuFolder();

}  // namespace tolvane
