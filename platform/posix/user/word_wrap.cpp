#include "platform/posix/user/word_wrap.h"

namespace ws {

std::vector<std::string> WrapText(const std::string& text, long width) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (true) {
        std::size_t end = text.find('\n', start);
        std::string p = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!p.empty() && p.back() == '\r') p.pop_back();
        if (width <= 0) {
            lines.push_back(p);
        } else {
            do {
                if (static_cast<long>(p.size()) <= width) {
                    lines.push_back(p);
                    break;
                }
                std::size_t cut = p.rfind(' ', static_cast<std::size_t>(width));
                if (cut == std::string::npos || cut == 0) cut = static_cast<std::size_t>(width);
                lines.push_back(p.substr(0, cut));
                p.erase(0, cut);
                while (!p.empty() && p[0] == ' ') p.erase(0, 1);
            } while (!p.empty());
        }
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

}  // namespace ws
