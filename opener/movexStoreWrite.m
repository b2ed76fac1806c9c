%movexStoreWrite  Write frames to a frame store file.
%   movexStoreWrite(file, frames) writes the frames into the frame store
%   file, one zlib stream per frame, for movexAttach and movexGrab.
%   movexStoreWrite(file, frames, empty_frames) stores the listed frames as
%   empty; they read back as black.
%
%   Arguments
%     file           the name of the store to write (char, not empty). An
%                    existing file is replaced only once the new store is
%                    complete: a failed write leaves it as it was.
%     frames         H x W x 3 x N uint8: an RGB store of N frames,
%                    frames(:, :, :, n + 1) being frame n; or
%                    H x W x N uint16: a store of raw Bayer sensor samples,
%                    frames(y + 1, x + 1, n + 1) the sample in row y, column x
%                    of frame n, which movexGrab demosaics to colour.
%     empty_frames   a vector of 0-based frame numbers, of any numeric class.
%
%   Returns nothing; call it without an output. Wrong arguments raise the
%   usage text; a frame size or count out of range, an empty frame number
%   that is not one of the frames, or a file that cannot be written raise
%   an error that says which.
%
%   Example
%     frames = uint8(randi([0 255], 120, 160, 3, 10));
%     movexStoreWrite('clip.store', frames);
%     [h, info] = movexAttach('clip.store');   % info.codec is 'RGB'
%     isequal(movexGrab(h, 3), double(frames(:, :, :, 4)))
%     movexRelease(h);
%
%   See also movexAttach, movexGrab.
