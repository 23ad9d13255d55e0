#pragma once

// The layout code's UTF-8 check is the shared text helper's.
#include "text_util.hpp"
