// A progress bar on standard error, drawn only when it is a terminal.
#pragma once

#include <cstdint>

class ProgressBar {
public:
    // `label` is shown before the bar; `total` is the amount of work.
    ProgressBar(const char* label, std::uint64_t total, bool enabled);
    ~ProgressBar();
    void Advance(std::uint64_t amount);
    void Finish();

private:
    void Draw(bool force);
    const char* label_;
    std::uint64_t total_;
    std::uint64_t done_ = 0;
    bool enabled_;
    bool drawn_ = false;
    std::int64_t lastDrawMs_ = 0;
};

// Enough work for a bar to be worth showing.
constexpr std::uint64_t kProgressThreshold = 8u << 20;
