#pragma once
#include "audio/audio_output.h"
