## Clearing functions under a live graph: movexAttach stays locked in
## memory while a graph handle is open (the graph runs its code), so
## `clear all`, `clear mex` and `clear functions` between movexAttach and
## movexGrab are safe. A handle whose variable `clear all` removed is lost
## with its graph (and the lock) until the session ends; a saved copy of
## its bytes still reads and releases. Each scenario runs in its own
## octave-cli, which must end normally.
function test_graph_clear ()
  remux_make_video ("clip.webm", "webm-vp8-vorbis", 20, 64, 48, 30);
  prelude = "addpath ('%s'); h = movexAttach ('clip.webm'); assert (mislocked ('movexAttach'));\n";
  prelude = sprintf (prelude, fileparts (mfilename ("fullpath")));
  ## name, code run after the prelude (h open on clip.webm)
  scenarios = {
    "clear mex and clear functions keep the handle working", [
      "clear mex; clear functions;\n" ...
      "assert (decode_frame_id (movexGrab (h, 3)) == 3);\n" ...
      "movexRelease (h); assert (! mislocked ('movexAttach'));\n" ...
      "[live, com] = movexAttach ('--live-objects'); assert ([live com] == [0 0]);\n"]
    "clear all with a saved copy of the handle", [
      "assert (decode_frame_id (movexGrab (h, 1)) == 1);\n" ...
      "save ('-binary', 'handle.bin', 'h'); clear all; assert (mislocked ('movexAttach'));\n" ...
      "load ('handle.bin'); assert (decode_frame_id (movexGrab (h, 7)) == 7);\n" ...
      "movexRelease (h); assert (! mislocked ('movexAttach'));\n" ...
      "[live, com] = movexAttach ('--live-objects'); assert ([live com] == [0 0]);\n" ...
      "clear all; h = movexAttach ('clip.webm'); assert (decode_frame_id (movexGrab (h, 19)) == 19); movexRelease (h);\n"]
    "clear all losing the handle", [
      "clear all; assert (mislocked ('movexAttach'));\n" ...
      "h2 = movexAttach ('clip.webm'); assert (decode_frame_id (movexGrab (h2, 5)) == 5); movexRelease (h2);\n" ...
      "assert (mislocked ('movexAttach')); assert (movexAttach ('--live-objects') > 0);\n"]
    "leaving the session with a graph open", "assert (decode_frame_id (movexGrab (h, 2)) == 2);\n"
  };
  for k = 1:rows (scenarios)
    [name, code] = scenarios{k, :};
    [err_text, out_text, status] = movex_child ([prelude code "printf ('scenario done\\n');\n"]);
    if (status != 0 || isempty (strfind (out_text, "scenario done")))
      error ("%s: octave-cli ended with status %d\nstdout: %s\nstderr: %s", name, status, out_text, err_text);
    endif
  endfor
endfunction
