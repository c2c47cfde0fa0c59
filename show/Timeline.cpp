#include "show/Timeline.h"

void RunTimeline() {}
