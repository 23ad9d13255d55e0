#include "meterra/testing/price_data.hpp"
