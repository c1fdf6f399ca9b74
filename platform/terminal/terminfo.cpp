// terminfo, read for capabilities only; kept apart because term.h defines
// macros with everyday names (lines, columns).
#include "platform/terminal/probe.h"

#include <term.h>
#include <unistd.h>

#include <cstdlib>

namespace terminal {

bool terminfoHasMouse() {
    const char* name = std::getenv("TERM");
    if (name == nullptr || *name == '\0') return false;
    int error = 0;
    if (setupterm(const_cast<char*>(name), STDOUT_FILENO, &error) != 0) return false;
    const char* kmous = tigetstr(const_cast<char*>("kmous"));
    const bool has = kmous != nullptr && kmous != reinterpret_cast<char*>(-1) && *kmous != '\0';
    del_curterm(cur_term);
    return has;
}

}  // namespace terminal
