// Every allowed form: the layer below in quotes and in angle brackets, a
// header beside the file, and system headers.
#include "allowed.h"

#include <core/kit.h>
#include <sys/stat.h>

#include <vector>

#include "core/kit.h"
