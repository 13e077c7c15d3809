#pragma once
#include "shell/main_window.h"
