%movexRelease  Give back a handle from movexAttach.
%   movexRelease(movex_handle) closes the video that movex_handle holds
%   (its file, frame buffers and media graph) and clears the handle's
%   elements to zero: movexGrab then refuses the handle and every copy of
%   it (also copies made with h + 0, save and load, ...).
%
%   Arguments
%     movex_handle   a handle from movexAttach that has not been released.
%
%   Returns nothing; call it without an output. A handle that is not open
%   (released already, through itself or a copy, or not made by
%   movexAttach in this session) is left alone with the warning
%   "the handle is not open ...: nothing to release" (identifier
%   movexRelease:notOpen). Any other call prints the usage and raises
%   "Invalid Movex handle or incorrect inputs.".
%
%   Example
%     h = movexAttach('clip.store');
%     frame = movexGrab(h, 0);
%     movexRelease(h);
%
%   See also movexAttach, movexGrab.
