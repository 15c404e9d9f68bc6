#include "archive/prompts.h"
