## N = decode_frame_id (FRAME): the frame number a self-identifying test
## frame carries (scheme in tests/unit/FrameId.h). FRAME is H x W x 3, top
## row first, channels in any order.
function number = decode_frame_id (frame)
  frame = double (frame);
  [height, width, ~] = size (frame);
  cell = max (1, min (floor (width / 8), floor (height / 4)));
  inner = max (1, floor (cell / 2));
  offset = floor (cell / 4);
  number = 0;
  for bit = 0:15
    x0 = mod (bit, 8) * cell + offset;
    y0 = floor (bit / 8) * cell + offset;
    block = frame(y0 + (1:inner), x0 + (1:inner), :);
    if (mean (block(:)) > 127.5)
      number += 2 ^ bit;
    endif
  endfor
endfunction
