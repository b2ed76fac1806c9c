%movexRelease  Give back a handle from movexAttach.
%   movexRelease(movex_handle) closes the video that movex_handle holds
%   (its file, frame buffers and media graph) and clears the handle's
%   elements to zero, in every copy of it: movexGrab and movexRelease then
%   refuse it.
%
%   Arguments
%     movex_handle   a handle from movexAttach that has not been released.
%
%   Returns nothing; call it without an output. Any other call, or a
%   handle that is not an open one, prints the usage and raises
%   "Invalid Movex handle or incorrect inputs.".
%
%   Example
%     h = movexAttach('clip.store');
%     frame = movexGrab(h, 0);
%     movexRelease(h);
%
%   See also movexAttach, movexGrab.
