#pragma once

namespace velmora::test {

// Animations in a widget test advance twenty times a second, where the program's follow the
// display (sixty): every step repaints what the animation moves, often the whole window under a
// sheet's dimmed backdrop, while a test reads where an animation ends and when, which stay the
// same. Called by VELMORA_TEST_MAIN once the application exists.
void paceTestAnimations();

} // namespace velmora::test
