#pragma once

namespace brindlewick::shell::gtk {

// Chooses the toolkit's and the web engine's CPU rendering paths when the
// machine has no hardware GPU (virtual machines, remote desktops, servers):
// their GL paths would then run on a software rasterizer, several times
// slower to show the page and twice as heavy. With a GPU nothing changes.
// Must run before the toolkit is initialised. A choice that the user made in
// the environment is kept.
void choose_renderers();

}  // namespace brindlewick::shell::gtk
