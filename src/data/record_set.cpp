#include "record_set.h"
