/*
 * Builds a child's environment from this process's entries, leaving out those whose name (the text
 * before the first '=') also occurs in `extra`, and then appends `extra` in its own order.
 */
#include "platform/environment.h"

extern char** environ;

namespace kestra {

std::vector<std::string> environment_with(const std::vector<std::string>& extra) {
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        bool replaced = false;
        for (const std::string& x : extra)
            if (x.substr(0, x.find('=')) == name) replaced = true;
        if (!replaced) env.push_back(entry);
    }
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

}  // namespace kestra
