#include "engine/core/data_session.h"
