/*
 * Advance adds up finished work, and Draw repaints one line on standard error, at most once per
 * 100 ms unless forced. Finish forces a last repaint, ends the line and clears enabled_, so a
 * second call, such as the destructor's, prints nothing.
 */
#include "tools/progress.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>

namespace {

std::int64_t NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

ProgressBar::ProgressBar(const char* label, std::uint64_t total, bool enabled)
    : label_(label), total_(total), enabled_(enabled && total >= kProgressThreshold && isatty(2)) {}

ProgressBar::~ProgressBar() { Finish(); }

void ProgressBar::Advance(std::uint64_t amount) {
    done_ += amount;
    if (enabled_) Draw(false);
}

void ProgressBar::Finish() {
    if (!enabled_) return;
    if (drawn_) {
        done_ = total_;
        Draw(true);
        std::fputc('\n', stderr);
    }
    enabled_ = false;
}

void ProgressBar::Draw(bool force) {
    std::int64_t now = NowMs();
    // The first draw is let through by drawn_ being false; Finish passes force so that the closing
    // state is not held back.
    if (!force && drawn_ && now - lastDrawMs_ < 100) return;
    lastDrawMs_ = now;
    drawn_ = true;
    const int width = 40;
    // Capped so that extra work cannot overrun bar: 25 of 100 gives 10 cells.
    std::uint64_t done = done_ > total_ ? total_ : done_;
    int filled = total_ ? static_cast<int>(done * width / total_) : width;
    char bar[width + 1];
    for (int i = 0; i < width; ++i) bar[i] = i < filled ? '#' : '-';
    bar[width] = 0;
    unsigned percent = total_ ? static_cast<unsigned>(done * 100 / total_) : 100;
    std::fprintf(stderr, "\r%s [%s] %3u%% %llu/%llu MB", label_, bar, percent,
                 static_cast<unsigned long long>(done >> 20), static_cast<unsigned long long>(total_ >> 20));
    std::fflush(stderr);
}
