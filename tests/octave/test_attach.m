## movexAttach: opens a frame store, and refuses with an error naming the
## file a store whose header or offset table does not fit the file (a file
## that is no store at all goes to the media engine, test_graph_failures.m). Wrong arguments give its usage text.
function test_attach ()
  frames = uint8 (randi ([0 255], 2, 3, 3, 3));
  movexStoreWrite ("good.store", frames);
  fid = fopen ("good.store", "r");
  good = fread (fid, Inf, "uint8=>uint8");
  fclose (fid);
  table_end = 32 + 3 * 8;
  not_usable = "movexAttach: 'bad.store' is not a usable frame store: ";
  undetermined = " (the media engine: Could not determine type of stream.)";
  no_data = " (the media engine: Stream contains no data.)";
  ## name, change to the good file's bytes, error message
  damages = {
    "another file",       @(b) uint8 ("just some text\n")',        ["movexAttach: cannot play 'bad.store': it holds no video stream that the media engine can decode" undetermined]
    "empty file",         @(b) zeros (0, 1, "uint8"),             ["movexAttach: cannot play 'bad.store': it holds no video stream that the media engine can decode" no_data]
    "magic only",         @(b) b(1:8),                            [not_usable "the file is shorter than a frame store header"]
    "version 2",          @(b) movex_put_bytes (b, 8, uint32 (2)),            [not_usable "format version 2 is not supported (only 1)"]
    "unknown kind",       @(b) movex_put_bytes (b, 12, uint32 (7)),           [not_usable "unknown frame kind 7"]
    "width zero",         @(b) movex_put_bytes (b, 16, uint32 (0)),           [not_usable "frame size 0 x 2 is not positive"]
    "height too large",   @(b) movex_put_bytes (b, 20, uint32 (2^31)),        [not_usable "header values out of range (width 3, height 2147483648, frames 3)"]
    "frame too large",    @(b) movex_put_bytes (movex_put_bytes (b, 16, uint32 (40000)), 20, uint32 (40000)), [not_usable "frames of 40000 x 40000 pixels are too large (4 GiB or more per frame)"]
    "reserved set",       @(b) movex_put_bytes (b, 28, uint32 (1)),           [not_usable "the header's reserved field is not zero"]
    "table past the end", @(b) movex_put_bytes (b, 24, uint32 (1000)),        [not_usable "the offset table of 1000 frames runs past the end of the file"]
    "offset in table",    @(b) movex_put_bytes (b, 32, int64 (table_end - 1)), [not_usable sprintf("frame 0 has offset %d, outside %d to %d", table_end - 1, table_end, numel (good))]
    "decreasing",         @(b) movex_put_bytes (b, 48, int64 (table_end)),     [not_usable sprintf("frame 2 has offset %d, outside %d to %d", table_end, typecast (good(41:48), "int64"), numel (good))]
    "offset past end",    @(b) movex_put_bytes (b, 48, int64 (numel (good) + 1)), [not_usable sprintf("frame 2 has offset %d, outside %d to %d", numel (good) + 1, typecast (good(41:48), "int64"), numel (good))]
  };
  for k = 1:rows (damages)
    movex_write_bytes ("bad.store", damages{k, 2} (good));
    [~, message] = movex_capture (@() movexAttach ("bad.store"), 1);
    movex_expect (message, damages{k, 3}, damages{k, 1});
  endfor

  [~, message] = movex_capture (@() movexAttach ("missing.store"), 1);
  movex_expect (message, "movexAttach: cannot open 'missing.store': No such file or directory", "missing file");

  ## An offset equal to the file's size is a last frame of length 0: black.
  movex_write_bytes ("short.store", movex_put_bytes (good, 48, int64 (numel (good))));
  h = movexAttach ("short.store");
  movex_expect (movexGrab (h, 2), zeros (2, 3, 3), "last frame of length 0");
  movex_expect (movexGrab (h, 0), double (frames(:, :, :, 1)), "first frame");
  movexRelease (h);

  usage = "movexAttach: usage: [movex_handle, info] = movexAttach(file[, pixel_layout]), pixel_layout an integer (0 Planar, 1 Rgb, 2 Bgr; default 0)";
  bad_calls = {
    "no arguments",        @() movexAttach (),                      1
    "three arguments",     @() movexAttach ("good.store", 0, 0),    1
    "three outputs",       @() movexAttach ("good.store"),          3
    "numeric file name",   @() movexAttach (5),                     1
    "empty file name",     @() movexAttach (""),                    1
    "layout text",         @() movexAttach ("good.store", "1"),     1
    "layout fraction",     @() movexAttach ("good.store", 1.5),     1
    "layout vector",       @() movexAttach ("good.store", [0 1]),   1
    "layout NaN",          @() movexAttach ("good.store", NaN),     1
    "layout complex",      @() movexAttach ("good.store", 1i),      1
    "layout beyond int32", @() movexAttach ("good.store", 2^31),    1
  };
  for k = 1:rows (bad_calls)
    [~, message] = movex_capture (bad_calls{k, 2}, bad_calls{k, 3});
    movex_expect (message, usage, bad_calls{k, 1});
  endfor

  ## Layouts 0, 1 and 2, of any numeric class; any other integer would
  ## deliver nothing (every frame black) and is refused.
  for layout = {int8(1), uint32(2)}
    h = movexAttach ("good.store", layout{1});
    if (layout{1} == 1)
      expected = reshape (double (permute (frames(:, :, :, 1), [3 2 1])), 2, 3, 3);
    else
      expected = reshape (double (permute (frames(:, :, [3 2 1], 1), [3 2 1])), 2, 3, 3);
    endif
    movex_expect (movexGrab (h, 0), expected, sprintf ("layout %d", layout{1}));
    movexRelease (h);
  endfor
  for layout = {3, -1, 5, int16(-32768)}
    [~, message] = movex_capture (@() movexAttach ("good.store", layout{1}), 1);
    movex_expect (message, sprintf ("movexAttach: pixel_layout %d is not one of 0 (Planar), 1 (Rgb), 2 (Bgr)", layout{1}),
                  sprintf ("layout %d", layout{1}));
  endfor
  [~, ~, live] = movexAttach ("--live-objects");
  movex_expect (live, 0, "no record left open by the refused layouts");
endfunction
