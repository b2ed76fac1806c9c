## Handle mistakes users make, and forged handles, one row per attack, each
## in a host of its own (a child octave-cli): stale true copies of a
## released handle (by arithmetic, by element assignment, as rows of a
## matrix, through save and load in the same and in a new session), a
## forged handle, one-bit edits of every byte of a store and of a graph
## handle, double release and release of copies. movexGrab must take its
## usage path and movexRelease must only warn, never follow a pointer or
## free twice; the host then reads a good store normally, holds no live
## record, and ends with status 0. Live copies of a live handle read the
## same frames as the handle itself.
function test_handle_attacks ()
  rand ("seed", 17);
  frames = uint8 (randi ([0 255], 3, 4, 3, 2));
  movexStoreWrite ("a.store", frames);
  remux_make_video ("clip.webm", "webm-vp8-vorbis", 10, 64, 48, 25);

  grab_usage = ["Incorrect number of either input or ouptut arguments or incorrect data type for inputs, usage is as follows \n", ...
                "[frame_pixmap:double HxWx3] = movexGrab(movex_handle:movexAttach output, frame_number:double)\n", ...
                "[movexGrab: Invalid Movex handle or incorrect inputs.]\n"];
  not_open = ["warning: movexRelease: the handle is not open (released already, or not made by movexAttach ", ...
              "in this session): nothing to release\n"];
  ## Child code that grabs frame 0 through handle V and prints what came
  ## back: its size, or the error in brackets.
  grab = @(v) sprintf (["try, r = movexGrab (%s, 0); printf ('returned %%s\\n', mat2str (size (r)));\n", ...
                        "catch err, printf ('[%%s]\\n', err.message); end\n"], v);
  release = @(v) sprintf ("movexRelease (%s);\n", v);
  ## Every byte of handle V edited in bit 0 and in bit 7: how many edited
  ## copies movexGrab refused and movexRelease declined; then V itself
  ## still reads and is released.
  edit_every_byte = @(v) sprintf (["refused = 0; declined = 0; bytes = typecast (%s, 'uint8');\n", ...
      "for k = 1:numel (bytes), for bit = [1 128]\n", ...
      "  edited = bytes; edited(k) = bitxor (edited(k), bit); e = typecast (edited, 'double');\n", ...
      "  printed = evalc ('try, r = movexGrab (e, 0); catch err, refused += strcmp (err.message, \"movexGrab: Invalid Movex handle or incorrect inputs.\"); end');\n", ...
      "  declined += ! isempty (strfind (evalc ('movexRelease (e)'), 'the handle is not open'));\n", ...
      "end, end\n", ...
      "printf ('refused %%d, declined %%d of %%d\\n', refused, declined, 2 * numel (bytes));\n", ...
      "r = movexGrab (%s, 0); printf ('intact %%s\\n', mat2str (size (r))); movexRelease (%s);\n"], v, v, v);
  store = "h = movexAttach ('a.store');\n";
  graph = "g = movexAttach ('clip.webm');\n";
  edits = sprintf ("refused 384, declined 384 of 384\n");

  ## A handle saved by one session, for the next one to load.
  [err_text, out_text, status] = movex_child ([store "save ('-binary', 'old_session.bin', 'h'); movexRelease (h);\n"]);
  movex_expect ({text_of(err_text), text_of(out_text), status}, {"", "", 0}, "the session that saves a handle");

  ## attack, child code, console before "alive", standard error
  cases = {
    "copy by arithmetic after release",      [store "c = h + 0; movexRelease (h);\n" grab("c") release("c")], grab_usage, not_open
    "copy by element assignment",            [store "c = h; c(1) = c(1); movexRelease (h);\n" grab("c") release("c")], grab_usage, not_open
    "rows of a matrix of handles",           [store "m = [h; h]; movexRelease (h);\n" grab("m(2, :)") release("m(1, :)")], grab_usage, not_open
    "saved and loaded, same session",        [store "save ('-binary', 'h.bin', 'h'); movexRelease (h); x = load ('h.bin');\n" grab("x.h") release("x.h")], grab_usage, not_open
    "saved as text and loaded",              [store "save ('-text', 'h.txt', 'h'); movexRelease (h); x = load ('h.txt');\n" grab("x.h") release("x.h")], grab_usage, not_open
    "loaded in a new session",               ["x = load ('old_session.bin');\n" grab("x.h") release("x.h")], grab_usage, not_open
    "forged: zeros and four set bytes",      ["f = typecast (movex_put_bytes (zeros (192, 1, 'uint8'), 128, uint8 ([16 32 64 128])), 'double');\n" grab("f") release("f")], grab_usage, not_open
    "every byte of a store handle edited",   [store edit_every_byte("h")], [edits "intact [3 4 3]\n"], ""
    "every byte of a graph handle edited",   [graph edit_every_byte("g")], [edits "intact [48 64 3]\n"], ""
    "double release",                        [store "movexRelease (h);\n" release("h")], "", not_open
    "original after a copy was released",    [store "c = h + 0; movexRelease (c);\n" grab("h") release("h")], grab_usage, not_open
    "graph handle: copy after release",      [graph "c = g + 0; movexRelease (g);\n" grab("c") release("c")], grab_usage, not_open
    "graph handle: double release",          [graph "movexRelease (g);\n" release("g")], "", not_open
    "live copies read the same frames",      [store "c = h + 0; d = h; d(2) = d(2); save ('-binary', 'h.bin', 'h'); x = load ('h.bin');\n" ...
                                              "same = isequal (movexGrab (h, 1), movexGrab (c, 1), movexGrab (d, 1), movexGrab (x.h, 1));\n" ...
                                              "printf ('same %d\\n', same); movexRelease (x.h);\n" grab("h") release("c")], ["same 1\n" grab_usage], not_open
  };

  alive = sprintf ("alive %d, live records 0\n", sum (double (frames(:, :, :, 2))(:)));
  after = ["s = movexAttach ('a.store'); f = movexGrab (s, 1); movexRelease (s);\n", ...
           "[~, ~, live] = movexAttach ('--live-objects'); printf ('alive %d, live records %d\\n', sum (f(:)), live);\n"];
  for k = 1:rows (cases)
    [label, code, out_expected, err_expected] = cases{k, :};
    [err_text, out_text, status] = movex_child (["warning ('off', 'backtrace');\n" code after]);
    movex_expect ({text_of(err_text), out_text, status}, {err_expected, [out_expected alive], 0}, label);
  endfor
endfunction

## An empty file reads as a 1 x 0 text; the table writes it "".
function text = text_of (read)
  text = read;
  if (isempty (text))
    text = "";
  endif
endfunction
