// The extractor's buffers: the text block cut into nine zero-terminated
// texts, and the input and output buffers. The run record (run/) cuts its
// buffers by these numbers; the limits an archive must stay within
// (format/zip_rules.h) are derived from them.
#pragma once

#define TEXT_BLOCK_SIZE 7565
#define IO_BUFFER_SIZE 65000
// The window the entry starts read the central directory through.
#define CENTRAL_WINDOW_SIZE 16384
#define DESCRIPTION_OFFSET 0
#define DESCRIPTION_SIZE 2048
#define FILE_COMMENT_OFFSET 2048
#define FILE_COMMENT_SIZE 2048
#define AUTO_START_OFFSET 4096
#define AUTO_START_SIZE 256
#define OUTPUT_PATH_OFFSET 4352
#define OUTPUT_PATH_SIZE 256
#define MODULE_NAME_OFFSET 4608
#define MODULE_NAME_SIZE 256
#define TARGET_DIR_OFFSET 4864
#define TARGET_DIR_SIZE 256
#define SCRATCH_OFFSET 5120
#define SCRATCH_SIZE 2304
#define PASSWORD_OFFSET 7424
#define PASSWORD_SIZE 128
#define CHECK_BLOCK_OFFSET 7552
#define CHECK_BLOCK_SIZE 13
