%movexGrab  One frame of an opened video as an H x W x 3 double array.
%   frame_pixmap = movexGrab(movex_handle, frame_number) returns frame
%   frame_number, counted from 0, of the video that movex_handle holds.
%
%   Arguments
%     movex_handle   a handle from movexAttach that movexRelease has not
%                    given back yet.
%     frame_number   a double; its first element is the frame number,
%                    truncated toward zero (2.9 reads frame 2, -0.5 frame 0).
%
%   Returns
%     frame_pixmap   a height x width x 3 double array of byte values 0 to
%                    255. In the default pixel layout, Planar, the planes are
%                    red, green and blue and frame_pixmap(y, x, :) is the
%                    pixel in row y from the top, column x from the left. In
%                    the layouts Rgb and Bgr (see movexAttach) the array holds
%                    the frame's interleaved bytes (r g b r g b ... or
%                    b g r ..., pixel by pixel, rows from the top) in its
%                    linear order.
%
%   Frame numbers 0 to info.frames are accepted (info from movexAttach); the
%   last frame is info.frames - 1, and info.frames itself gives [] with a
%   message from a frame store. Any other number prints
%   "movexGrab: input frame number should be in [0, #frames]" and returns
%   [] (0 x 0). A frame that cannot be read raises the error "cannot read
%   frame N of ..."; the handle stays usable for the other frames. Ctrl-C
%   while a video file's frame is awaited raises "reading frame N was
%   interrupted"; the handle stays usable.
%   Exactly two arguments, both double, and one output are required; other
%   calls, or a handle that is not open (released, through itself or a
%   copy; made in another session; changed; not made by movexAttach),
%   print the usage and raise "Invalid Movex handle or incorrect inputs.".
%
%   Large frames (Linux): the host copies every array an extension returns
%   into a fresh one of its own, and the C library maps each block of 32 MB
%   or more fresh from the system, zeroed page by page on every call (a
%   1920 x 1080 frame is a 50 MB array: about 55 ms of each grab). When
%   movexGrab first returns an array of 32 MB or more, it raises the C
%   library's mmap threshold just above that array's size and its trim
%   threshold to two such arrays, for the whole session, and only ever
%   raises them: blocks of a frame's size are then reused (a 1080p frame
%   from a frame store: 8 ms instead of 55), and Octave keeps about two
%   frames' arrays of freed memory (100 MB at 1080p) beyond the frames in
%   use instead of giving it back at once. Start Octave with
%   MOVEX_KEEP_ALLOCATOR=1, or with your own MALLOC_MMAP_THRESHOLD_ or
%   MALLOC_TRIM_THRESHOLD_, and the allocator is left as it is.
%
%   Example
%     [h, info] = movexAttach('clip.avi');
%     frame = movexGrab(h, info.frames - 1);   % the last frame
%     image(uint8(frame));
%     movexRelease(h);
%
%   See also movexAttach, movexRelease, movexRemux.
