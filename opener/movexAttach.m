%movexAttach  Open a video for movexGrab.
%   movex_handle = movexAttach(file) opens the frame store or video file
%   file and returns its handle.
%   movex_handle = movexAttach(file, pixel_layout) chooses the byte order in
%   which movexGrab delivers frames.
%   [movex_handle, info] = movexAttach(...) also returns what the video
%   holds.
%
%   Arguments
%     file           a frame store written by movexStoreWrite, or any video
%                    file the media engine can play (WebM, Ogg, MP4, AVI, ...),
%                    which is read through a media graph.
%     pixel_layout   an integer of any numeric class: 0 Planar (the default,
%                    upright H x W x 3 planes), 1 Rgb or 2 Bgr (interleaved
%                    bytes). Any other value is refused.
%
%   Returns
%     movex_handle   a double row whose bytes are the opened video: pass it to
%                    movexGrab and give it back with movexRelease. Copies of
%                    it share the video. It is valid only in this session and
%                    until movexRelease; a handle with a changed element is
%                    refused.
%     info           a struct:
%       file           the file name as given
%       frames         the frame count: frames 0 to frames - 1 can be read
%       frame_rate     frames per second: the stream's own rate (30000/1001 for NTSC
%                      video), else its mean; a frame store records no rate: 30
%       width, height  the frame size in pixels
%       duration       frames / frame_rate, in seconds
%       source         'frame store' or 'media graph'
%       codec          a frame store's 'RGB' (8-bit RGB pixels) or 'Bayer'
%                      (16-bit raw sensor samples, demosaiced when read); a
%                      video file's codec as the media engine names it,
%                      e.g. 'VP8' or 'H.264 (High Profile)'
%       container      'frame store', or the file's container, e.g. 'WebM'
%       pixel_layout   'Planar', 'Rgb' or 'Bgr'
%       colour_matrix  the matrix a video file's frames are converted to RGB
%                      with: 'bt601', 'bt709' or 'bt2020', as the stream
%                      tags it; untagged video is converted as 'bt601' (as
%                      ffmpeg and OpenCV convert it); 'rgb' for video coded
%                      as RGB, whose planes are copied. '' for a frame store
%       colour_range   'limited' (16-235) or 'full' (0-255) YUV levels, as
%                      the stream tags it; untagged: 'limited'. '' for a
%                      frame store
%       rotation       clockwise degrees (0, 90, 180 or 270) that the
%                      container's display matrix or rotate tag asks a
%                      player to turn the pictures by. movexGrab returns
%                      frames as stored; rot90(frame, -info.rotation / 90)
%                      turns a Planar frame as a player shows it
%
%   Errors name the file: "cannot open 'F': ..." (missing, unreadable, or
%   not a regular file: a folder, a named pipe or a device, refused before
%   anything opens it), "'F' is not a usable frame store: ..." (a damaged
%   header or offset table, or frames too large for this process to hold
%   as movexGrab's double arrays), "cannot play 'F': ..." (the media engine
%   cannot decode its video; the engine's own reason in brackets where it
%   gave one, its debug detail on the standard error stream; or the file's
%   own index lists the same data again and again, or times beyond 146
%   years, and is refused before the engine reads it). Wrong arguments
%   raise the usage text. A video file's frames are counted from its
%   container's index, or where it holds none (or one that does not fit
%   the file) by reading the file through once; Ctrl-C stops either with
%   the error "... opening was interrupted (Ctrl-C)".
%
%   While a video-file handle is open the module stays loaded (clear all
%   does not unload it); a handle whose variable was cleared without
%   movexRelease keeps its media graph until Octave exits.
%
%   Example
%     [h, info] = movexAttach('clip.webm');
%     fprintf('%d frames of %d x %d at %g fps\n', info.frames, info.width, ...
%             info.height, info.frame_rate);
%     frame = movexGrab(h, 0);
%     movexRelease(h);
%
%   See also movexGrab, movexRelease, movexStoreWrite, movexRemux.
