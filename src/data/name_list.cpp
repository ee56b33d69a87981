#include "name_list.h"
