// A window as the video system shows it; every function here runs on the video thread.
#pragma once

#include "PTrecords.h"
#include "PictoraTest.h"

#include <memory>

union SDL_Event;

namespace PT
{

PTRC openScreen(const std::shared_ptr<Window> &window);
void closeScreen(Window &window);
void closeAllScreens();

// Converts and shows the frame stored last (and dumps it when asked to).
void drawFrame(Window &window);
void showScreen(Window &window, bool visible);
// Asks the features and puts what they answer into the title.
void askFeatures(Window &window);
void handleEvent(const SDL_Event &event);

void describeScreen(const Window &window, PictoraTestWindowState &state);
PTRC queueUserClose(const Window &window);

} // namespace PT
