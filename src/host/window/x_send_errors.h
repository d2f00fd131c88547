// SPDX-License-Identifier: MIT
#pragma once

namespace kelmori {

// SDL wakes a wait for events by sending its window a message over a second X connection, even
// when the waiting thread itself queued the event. When that event closes the window, the
// window can be destroyed before the X server takes the message; the server's BadWindow for it
// then reaches Xlib when SDL_Quit closes that connection, and Xlib's default handler ends the
// process with status 1 after a clean close. From here on, a BadWindow for a sent event (a
// message to a window that is gone, which no one can receive anyway) is passed over; every
// other X error goes to the handler there was before, as it did.
//
// Called before SDL_Init: SDL keeps the handler it finds and puts it back as it quits, before
// it closes its connections. Loads Xlib, as SDL then does on X11; nothing where there is none.
void pass_over_sends_to_gone_windows();

}  // namespace kelmori
