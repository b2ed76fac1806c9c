## movexGrab's argument checks: every wrong call takes the usage path (two
## printed lines, then the error), a frame number outside [0, #frames]
## gives the range line and an empty result, and a frame number equal to
## #frames is left to the store, which refuses it on stderr.
function test_grab_arguments ()
  frames = uint8 (randi ([0 255], 2, 3, 3, 3));
  movexStoreWrite ("args.store", frames);
  h = movexAttach ("args.store");
  before = h;

  usage = ["Incorrect number of either input or ouptut arguments or incorrect data type for inputs, usage is as follows \n", ...
           "[frame_pixmap:double HxWx3] = movexGrab(movex_handle:movexAttach output, frame_number:double)\n"];
  invalid = "movexGrab: Invalid Movex handle or incorrect inputs.";
  bad_calls = {
    "no output requested",        @() movexGrab (h, 0),                 0
    "two outputs requested",      @() movexGrab (h, 0),                 2
    "handle only",                @() movexGrab (h),                    1
    "no arguments",               @() movexGrab (),                     1
    "three inputs",               @() movexGrab (h, 0, 0),              1
    "int32 frame number",         @() movexGrab (h, int32 (0)),         1
    "single frame number",        @() movexGrab (h, single (0)),        1
    "char frame number",          @() movexGrab (h, "0"),               1
    "empty frame number",         @() movexGrab (h, []),                1
    "single handle",              @() movexGrab (single (h), 0),        1
    "uint8 handle",               @() movexGrab (typecast (h, "uint8"), 0), 1
    "15-element handle",          @() movexGrab (h(1:15), 0),           1
    "23-element handle",          @() movexGrab (h(1:23), 0),           1
    "zero-filled handle",         @() movexGrab (zeros (1, 24), 0),     1
    "sparse handle",              @() movexGrab (sparse (1, 24), 0),    1
    "complex handle",             @() movexGrab (complex (h, h), 0),    1
    ## Records whose fields contradict each other (64-bit layout of
    ## framegrabber/AviHeader.h).
    "no message buffer",          @() movexGrab (patched (h, 0x58, uint64 (0)), 0),   1
    "no store and no graph",      @() movexGrab (patched (h, 0x80, uint64 (0)), 0),   1
    "store and graph",            @() movexGrab (patched (h, 0x00, uint64 (8)), 0),   1
    "incomplete graph",           @() movexGrab (patched (patched (h, 0x80, uint64 (0)), 0x00, uint64 (8)), 0), 1
    "width zero",                 @() movexGrab (patched (h, 0x9c, int32 (0)), 0),    1
    "height negative",            @() movexGrab (patched (h, 0xa0, int32 (-3)), 0),   1
    "frame size overflows",       @() movexGrab (patched (patched (h, 0x9c, intmax ("int32")), 0xa0, intmax ("int32")), 0), 1
  };
  for k = 1:rows (bad_calls)
    [printed, message, result] = movex_capture (bad_calls{k, 2}, bad_calls{k, 3});
    movex_expect (printed, usage, [bad_calls{k, 1} ": printed"]);
    movex_expect (message, invalid, [bad_calls{k, 1} ": error"]);
    movex_expect (result, [], [bad_calls{k, 1} ": result"]);
  endfor
  movex_expect (h, before, "the handle after the refused calls");

  range_line = "movexGrab: input frame number should be in [0, #frames] \n";
  for frame = {-1, -0.5 - 1, NaN, Inf, -Inf, 1e10, -1e10, 4, 2^31, -2^31 - 1}
    [printed, message, result] = movex_capture (@() movexGrab (h, frame{1}), 1);
    label = sprintf ("frame number %g", frame{1});
    movex_expect (printed, range_line, [label ": printed"]);
    movex_expect (message, "", [label ": error"]);
    movex_expect (result, zeros (0, 0), [label ": result"]);
  endfor

  ## #frames passes the range check and the store refuses it: an empty
  ## result, nothing on the console, the store's own line on stderr; the
  ## handle stays usable.
  [printed, message, result] = movex_capture (@() movexGrab (h, 3), 1);
  movex_expect ({printed, message, result}, {"", "", zeros(0, 0)}, "frame number #frames");
  movex_expect (movexGrab (h, 2), double (frames(:, :, :, 3)), "the frame after #frames");
  movexRelease (h);

  [err_text, out_text, status] = movex_child (["h = movexAttach ('args.store');\n", ...
                                               "r = movexGrab (h, 3); printf ('%d,%d\\n', size (r));\n"]);
  movex_expect ({err_text, out_text, status}, {"VidHeader:128 asked frameNumber 3 > num_frames 3\n\n", "0,0\n", 0},
                "the store's message for #frames");
endfunction

## A copy of the handle with the bytes at OFFSET replaced by VALUE's.
function copy = patched (handle, offset, value)
  bytes = typecast (handle, "uint8");
  new_bytes = typecast (value, "uint8");
  bytes(offset + (1:numel (new_bytes))) = new_bytes;
  copy = typecast (bytes, "double");
endfunction
