// The extractor's buffers: the text block cut into nine zero-terminated
// texts, and the input and output buffers. The run record (run/) cuts its
// buffers by these numbers; the limits an archive must stay within
// (format/zip_rules.h) are derived from them.
#pragma once

#include "format/sfx_layout.h"

inline constexpr int IO_BUFFER_SIZE = 65000;
// The window the entry starts read the central directory through.
inline constexpr int CENTRAL_WINDOW_SIZE = 16384;

// The texts' sizes, in the order they lie in the text block.
inline constexpr int DESCRIPTION_SIZE = 2048;
inline constexpr int FILE_COMMENT_SIZE = 2048;
inline constexpr int AUTO_START_SIZE = 256;
inline constexpr int OUTPUT_PATH_SIZE = 256;
inline constexpr int MODULE_NAME_SIZE = 256;
inline constexpr int TARGET_DIR_SIZE = 256;
inline constexpr int SCRATCH_SIZE = 2304;
inline constexpr int PASSWORD_SIZE = 128;
inline constexpr int CHECK_BLOCK_SIZE = PASSWORD_CHECK_SIZE;  // the archive's check block, as read

// Each text right after the one before it; the block ends with the last.
inline constexpr int DESCRIPTION_OFFSET = 0;
inline constexpr int FILE_COMMENT_OFFSET = DESCRIPTION_OFFSET + DESCRIPTION_SIZE;
inline constexpr int AUTO_START_OFFSET = FILE_COMMENT_OFFSET + FILE_COMMENT_SIZE;
inline constexpr int OUTPUT_PATH_OFFSET = AUTO_START_OFFSET + AUTO_START_SIZE;
inline constexpr int MODULE_NAME_OFFSET = OUTPUT_PATH_OFFSET + OUTPUT_PATH_SIZE;
inline constexpr int TARGET_DIR_OFFSET = MODULE_NAME_OFFSET + MODULE_NAME_SIZE;
inline constexpr int SCRATCH_OFFSET = TARGET_DIR_OFFSET + TARGET_DIR_SIZE;
inline constexpr int PASSWORD_OFFSET = SCRATCH_OFFSET + SCRATCH_SIZE;
inline constexpr int CHECK_BLOCK_OFFSET = PASSWORD_OFFSET + PASSWORD_SIZE;
inline constexpr int TEXT_BLOCK_SIZE = CHECK_BLOCK_OFFSET + CHECK_BLOCK_SIZE;

// The block every run takes stays the size it was (7,565 bytes): a text
// added or grown is a change to what each run allocates, made on purpose.
static_assert(TEXT_BLOCK_SIZE == 7565, "the text block is 7,565 bytes");
// The output path starts with the target directory.
static_assert(TARGET_DIR_SIZE <= OUTPUT_PATH_SIZE, "the target directory fits the output path");
