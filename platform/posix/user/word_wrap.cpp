/*
 * Splits a text at its own newlines, then cuts each piece from the front until the rest fits the
 * width; both overloads share one template, so bytes and cell characters wrap alike.
 */
#include "platform/posix/user/word_wrap.h"

namespace ws {

namespace {

template <class Text>
std::vector<Text> Wrap(const Text& text, long width) {
    std::vector<Text> lines;
    std::size_t start = 0;
    while (true) {
        std::size_t end = text.find('\n', start);
        Text p = text.substr(start, end == Text::npos ? Text::npos : end - start);
        if (!p.empty() && p.back() == '\r') p.pop_back();
        if (width <= 0) {
            lines.push_back(p);
        } else {
            do {
                if (static_cast<long>(p.size()) <= width) {
                    lines.push_back(p);
                    break;
                }
                // The search includes index `width`, so a space just past the last column counts:
                // "two words here" at 9 is cut there.
                std::size_t cut = p.rfind(' ', static_cast<std::size_t>(width));
                // A cut at 0 would add an empty line.
                if (cut == Text::npos || cut == 0) cut = static_cast<std::size_t>(width);
                lines.push_back(p.substr(0, cut));
                p.erase(0, cut);
                while (!p.empty() && p[0] == ' ') p.erase(0, 1);
            } while (!p.empty());
        }
        if (end == Text::npos) break;
        start = end + 1;
    }
    return lines;
}

}  // namespace

std::vector<std::string> WrapText(const std::string& text, long width) { return Wrap(text, width); }
std::vector<std::u32string> WrapText(const std::u32string& text, long width) { return Wrap(text, width); }

}  // namespace ws
