## RGB frame stores through movexStoreWrite, movexAttach and movexGrab: every
## layout gives the frame's bytes in its order, frame numbers are truncated
## toward zero, empty frames come back black.
function test_grab_rgb ()
  rand ("seed", 3);
  sizes = [1 1; 1 7; 7 1; 2 3; 3 5; 5 4; 9 17; 480 640];  # height, width
  for k = 1:rows (sizes)
    h = sizes(k, 1);
    w = sizes(k, 2);
    frames = uint8 (randi ([0 255], h, w, 3, 4));
    file = sprintf ("rgb_%dx%d.store", h, w);
    movexStoreWrite (file, frames);
    for layout = 0:2
      handle = movexAttach (file, layout);
      movex_expect (size (handle), [1 24], "handle size");
      ## Out of order and repeated, so no frame depends on the one before.
      for n = [2 0 3 1 1]
        movex_expect (movexGrab (handle, n), expected_pixmap (frames(:, :, :, n + 1), layout),
                      sprintf ("%s layout %d frame %d", file, layout, n));
      endfor
      movexRelease (handle);
    endfor
  endfor

  ## The default layout is Planar.
  frames = uint8 (randi ([0 255], 3, 4, 3, 2));
  movexStoreWrite ("default.store", frames);
  handle = movexAttach ("default.store");
  movex_expect (movexGrab (handle, 1), double (frames(:, :, :, 2)), "default layout");

  ## Frame numbers: truncated toward zero; a vector's first element counts.
  cases = {2.9, 2; -0.5, 0; 0.999, 0; [1 0 0], 1; 1.5, 1};
  frames = uint8 (randi ([0 255], 2, 3, 3, 3));
  movexStoreWrite ("numbers.store", frames);
  handle = movexAttach ("numbers.store");
  for k = 1:rows (cases)
    movex_expect (movexGrab (handle, cases{k, 1}), double (frames(:, :, :, cases{k, 2} + 1)),
                  sprintf ("frame number %s", mat2str (cases{k, 1})));
  endfor
  movexRelease (handle);

  ## Empty frames are black; the frames around them are intact.
  frames = uint8 (randi ([1 255], 4, 6, 3, 5));
  movexStoreWrite ("empty.store", frames, [0 3 4]);
  handle = movexAttach ("empty.store", 1);
  for n = [1 0 2 3 4 1]
    expected = expected_pixmap (frames(:, :, :, n + 1), 1);
    if (any (n == [0 3 4]))
      expected = zeros (4, 6, 3);
    endif
    movex_expect (movexGrab (handle, n), expected, sprintf ("empty store frame %d", n));
  endfor
  movexRelease (handle);
endfunction

## The result's linear elements are the delivered bytes: MATLAB order for
## Planar, interleaved rows top to bottom for Rgb and Bgr.
function pixmap = expected_pixmap (frame, layout)
  [h, w, ~] = size (frame);
  switch (layout)
    case 0
      bytes = frame;
    case 1
      bytes = permute (frame, [3 2 1]);
    case 2
      bytes = permute (frame(:, :, [3 2 1]), [3 2 1]);
  endswitch
  pixmap = reshape (double (bytes), h, w, 3);
endfunction
