## -*- texinfo -*-
## @deftypefn {} {@var{id} =} decode_frame_id (@var{frame})
## Frame number carried by a test video frame (scripts/make-test-video),
## from an H x W x 3 array of values 0..255 (any numeric class).
##
## The scheme is the one of tests/support/FrameId.h: cell = max(1, min(fix(W/8),
## fix(H/4))) pixels; bit b (0..15) is the square cell in grid row fix(b/8),
## grid column mod(b, 8), counted from the top-left corner; a white cell is a
## set bit. Each cell is judged by the mean of all three channels over its
## inner half (offset fix(cell/4), size max(1, fix(cell/2))), set above 127.5.
## @end deftypefn
function id = decode_frame_id (frame)
  if (ndims (frame) != 3 || size (frame, 3) != 3)
    error ("decode_frame_id: FRAME must be an H x W x 3 array");
  endif
  [height, width, ~] = size (frame);
  cell = max (1, min (fix (width / 8), fix (height / 4)));
  inner = max (1, fix (cell / 2));
  offset = fix (cell / 4);
  id = 0;
  for bit = 0:15
    x0 = mod (bit, 8) * cell + offset;   # zero-based
    y0 = fix (bit / 8) * cell + offset;
    block = double (frame(y0 + (1:inner), x0 + (1:inner), :));
    if (mean (block(:)) > 127.5)
      id += 2 ^ bit;
    endif
  endfor
endfunction
