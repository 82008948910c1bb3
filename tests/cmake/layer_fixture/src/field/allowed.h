// A header beside its source file.
#pragma once
