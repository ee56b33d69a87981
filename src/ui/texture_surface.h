// Windows that will hold a view drawn through a texture (the page view: the web engine draws with the
// GPU) are made for it from the start.
#pragma once

class QWidget;

// Call before `window` is first shown. Without it, Qt remakes the window's native window when the first
// such view is put into it, and the window manager unmaps and maps it: one black frame over the whole
// window. With it, the window is made with a surface the view can share from the first frame; the view
// itself is still made only when it is first needed.
void MakeReadyForTextureViews(QWidget* window);
