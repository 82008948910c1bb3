// The bottom layer's header: every layer may include it.
#pragma once
