#include "archive/open_archive.h"
