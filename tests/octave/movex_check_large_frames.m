## movex_check_large_frames (): grabs the frames of the stores that
## test_grab_workers wrote in the current directory ("large.mat" holds what
## they contain) and checks them: every RGB frame in all three layouts, and
## Bayer frames against the reference on a full-height and a full-width
## strip (a strip's inner pixels have the neighbours they have in the whole
## frame). Frames
## this large are shared out among movexGrab's threads; a band missed or
## done twice shows as a wrong element.
function movex_check_large_frames ()
  data = load ("large.mat");
  [h, w, ~, n] = size (data.rgb);
  for layout = 0:2
    handle = movexAttach ("large_rgb.store", layout);
    for k = [2 0 1]
      frame = double (data.rgb(:, :, :, k + 1));
      switch (layout)
        case 1
          frame = reshape (permute (frame, [3 2 1]), h, w, 3);
        case 2
          frame = reshape (permute (frame(:, :, [3 2 1]), [3 2 1]), h, w, 3);
      endswitch
      movex_expect (movexGrab (handle, k), frame, sprintf ("RGB frame %d, layout %d", k, layout));
    endfor
    movexRelease (handle);
  endfor

  handle = movexAttach ("large_bayer.store");
  m = 2;  # pixels at a crop's cut edges whose neighbours the crop lacks
  ## crops: first row, rows, first column, columns (0-based origins even, so
  ## the colour pattern stays in phase): a full-height and a full-width
  ## strip, which cross every band of rows and of columns
  crops = [0 h 300 14; 290 14 0 w];
  for k = [1 0]
    got = movexGrab (handle, k);
    for o = 1:rows (crops)
      y = crops(o, 1) + (1:crops(o, 2));
      x = crops(o, 3) + (1:crops(o, 4));
      ref = movex_bayer_reference (data.bayer(y, x, k + 1));
      ## Keep the crop's rows and columns that lie on the frame's own border
      ## and drop those next to a cut.
      ky = (1 + m * (y(1) > 1)):(numel (y) - m * (y(end) < h));
      kx = (1 + m * (x(1) > 1)):(numel (x) - m * (x(end) < w));
      movex_expect (got(y(ky), x(kx), :), ref(ky, kx, :), sprintf ("Bayer frame %d, crop at %d,%d", k, y(1), x(1)));
    endfor
  endfor
  movexRelease (handle);
endfunction
