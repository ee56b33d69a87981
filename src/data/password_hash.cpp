#include "password_hash.h"
