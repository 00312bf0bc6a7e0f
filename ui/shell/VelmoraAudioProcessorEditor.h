#pragma once

// The processor creates the editor through this header.
#include "ui/shell/editor/VelmoraAudioProcessorEditor.h"
