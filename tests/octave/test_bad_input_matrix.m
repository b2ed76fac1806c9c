## Bad input, one row per case, each in a host of its own (a child
## octave-cli): what the user sees on the standard error stream and in the
## console (the error as Octave shows it), that the host carries on (a
## later good read in the same host works, and the host ends normally), and
## that no input file changed (checksums of every file made here, before
## and after each row). Some rows repeat, briefly, what test_attach,
## test_grab_damaged, test_graph_failures and test_remux_failures check in
## depth; here every case is held to the same three promises.
##
## Tests run as root in CI, and root reads and writes whatever the mode
## bits say. The rows about permissions therefore run their host as the
## unprivileged user "nobody" (setpriv) when this test runs as root, so
## that they show what a user meets; without setpriv they fail.
function test_bad_input_matrix ()
  rand ("seed", 9);
  frames = uint8 (randi ([0 255], 3, 4, 3, 3));
  movexStoreWrite ("good.store", frames);
  good = movex_read_bytes ("good.store");
  offsets = double (typecast (good(33:56), "int64"));  # frames 0, 1, 2
  table_end = 56;
  last = good(offsets(3) + 1:end);
  movex_write_bytes ("truncated_last.store", good(1:offsets(3) + floor (numel (last) / 2)));
  movex_write_bytes ("truncated_mid.store", good(1:offsets(2) + 3));
  movex_write_bytes ("decreasing.store", movex_put_bytes (good, 48, int64 (table_end)));
  movex_write_bytes ("damaged.store", [good(1:offsets(3) - 4); bitcmp(good(offsets(3) - 3:offsets(3))); last]);
  movex_write_bytes ("lying_size.store", movex_put_bytes (movex_put_bytes (good, 16, uint32 (40)), 20, uint32 (30)));
  movex_write_bytes ("lying_count.store", movex_put_bytes (good, 24, uint32 (1000)));
  ## 1 x 1 frames: 3 bytes, whose zlib bound is 16 bytes; frame 0 is a
  ## valid stream of 104 bytes, as a writer that flushes often makes.
  movexStoreWrite ("tiny.store", reshape (uint8 (1:6), 1, 1, 3, 2));
  tiny = movex_read_bytes ("tiny.store");
  tiny_offsets = double (typecast (tiny(33:48), "int64"));
  long_stream = stored_blocks_stream (uint8 ([7 8 9]), 104);
  movex_write_bytes ("overlong.store", [tiny(1:32); typecast(int64 ([48 152]), "uint8")(:); long_stream(:); ...
                                  tiny(tiny_offsets(2) + 1:end)]);
  mkdir ("folder.store");
  mkdir ("sub");
  mkdir ("locked");
  copyfile ("good.store", "secret.store");
  remux_make_video ("clip.webm", "webm-vp8-vorbis", 10, 64, 48, 25);
  remux_make_video ("long.webm", "webm-vp8-vorbis", 60, 64, 48, 30);
  remux_make_video ("sound.ogg", "audio-only", 10, 64, 48, 25);
  copyfile ("clip.webm", "secret.webm");
  cut = movex_read_bytes ("long.webm");
  movex_write_bytes ("broken.webm", cut(1:floor (end / 2)));
  umlaut_store = "bild-\303\244.store";
  copyfile ("good.store", umlaut_store);
  accent_video = "vid\303\251o.webm";
  copyfile ("clip.webm", accent_video);
  chmod_or_fail ("secret.store", "000");
  chmod_or_fail ("secret.webm", "000");
  movex_write_bytes ("readonly.avi", "kept");
  chmod_or_fail ("readonly.avi", "444");
  movex_write_bytes ("locked/open.avi", "kept");
  chmod_or_fail ("locked/open.avi", "666");
  chmod_or_fail ("locked", "555");
  ## Another user's file in a folder with the sticky bit: writable, but
  ## only its owner may replace it.
  mkdir ("sticky");
  movex_write_bytes ("sticky/shared.avi", "kept");
  chmod_or_fail ("sticky/shared.avi", "666");
  chmod_or_fail ("sticky", "1777");
  long_path = repmat ("a", 1, 5000);

  usage = ["Incorrect number of either input or ouptut arguments or incorrect data type for inputs, usage is as follows \n", ...
           "[frame_pixmap:double HxWx3] = movexGrab(movex_handle:movexAttach output, frame_number:double)\n"];
  not_open = ["warning: movexRelease: the handle is not open (released already, or not made by movexAttach ", ...
              "in this session): nothing to release\n"];
  setup_error = "[movexRemux: Error in setting up conversion filter graph.]\n";
  reading = @(path, why) sprintf ("Cannot open video file '%s' for reading.\n (opening it: %s)\n", path, why);
  writing = @(path, why) sprintf (["Cannot open video file '%s' for writing,\n it may be locked by another ", ...
                                   "application like a video player.\n (%s)\n"], path, why);
  not_usable = @(file, why) sprintf ("[movexAttach: '%s' is not a usable frame store: %s]\n", file, why);
  cannot_read = @(frame, file) sprintf ("[movexGrab: cannot read frame %d of '%s']\n", frame, file);
  inflate = @(frame, got, want) sprintf ("VidHeader:167 error uncompressing frame_number %d in video: %d != %d \n\n",
                                         frame, got, want);
  no_video = "it holds no video stream that the media engine can decode";
  grab = @(file, frame) sprintf ("h = movexAttach (%s); r = size (movexGrab (h, %d)); movexRelease (h);", movex_quoted (file), frame);
  attach = @(file) sprintf ("r = movexAttach (%s);", movex_quoted (file));
  remux = @(input, output) sprintf ("movexRemux (%s, %s); r = [];", movex_quoted (input), movex_quoted (output));
  returned = @(value) sprintf ("returned %s\n", mat2str (value));

  ## case, code (sets r), stderr, console before "alive", host user
  cases = {
    "truncated store: last frame cut",   grab("truncated_last.store", 2), inflate(2, 16, 36), cannot_read(2, "truncated_last.store"), "self"
    "truncated store: cut in a frame",   attach("truncated_mid.store"), "", not_usable("truncated_mid.store", sprintf("frame 2 has offset %d, outside %d to %d", offsets(3), offsets(2), offsets(2) + 3)), "self"
    "decreasing offsets",                attach("decreasing.store"), "", not_usable("decreasing.store", sprintf("frame 2 has offset %d, outside %d to %d", table_end, offsets(2), numel(good))), "self"
    "frame longer than the bound",       "h = movexAttach('overlong.store'); r = squeeze(movexGrab(h, 0))'; movexRelease(h);", "", returned([7 8 9]), "self"
    "frame after the over-long one",     grab("overlong.store", 1), "", returned([1 1 3]), "self"
    "damaged zlib stream",               grab("damaged.store", 1), inflate(1, 36, 36), cannot_read(1, "damaged.store"), "self"
    "header lies about the frame size",  grab("lying_size.store", 0), inflate(0, 36, 3600), cannot_read(0, "lying_size.store"), "self"
    "header lies about the frame count", attach("lying_count.store"), "", not_usable("lying_count.store", "the offset table of 1000 frames runs past the end of the file"), "self"
    "directory: movexAttach",            attach("folder.store"), "", "[movexAttach: cannot open 'folder.store': it is a folder, not a regular file]\n", "self"
    "directory: movexRemux input",       remux("folder.store", "out.avi"), "Cannot read 'folder.store': it is a folder, not a regular file.\n", setup_error, "self"
    "missing file: movexAttach",         attach("missing.store"), "", "[movexAttach: cannot open 'missing.store': No such file or directory]\n", "self"
    "missing file: movexRemux",          remux("missing.webm", "out.avi"), reading("missing.webm", "No such file or directory"), setup_error, "self"
    "no read permission: movexAttach",   attach("secret.store"), "", "[movexAttach: cannot open 'secret.store': Permission denied]\n", "nobody"
    "no read permission: movexRemux",    remux("secret.webm", "out.avi"), reading("secret.webm", "Permission denied"), setup_error, "nobody"
    "unwritable output folder",          remux("clip.webm", "locked/out.avi"), writing("locked/out.avi", "creating a file in its folder: Permission denied"), setup_error, "nobody"
    "writable output, unwritable folder", remux("clip.webm", "locked/open.avi"), writing("locked/open.avi", "creating a file in its folder: Permission denied"), setup_error, "nobody"
    "another user's output, sticky folder", remux("clip.webm", "sticky/shared.avi"), "", ["[movexRemux: Conversion of 'clip.webm' completed, but its result could not be renamed to the output file (Operation not permitted), so the output file 'sticky/shared.avi' is left as it was.]\n"], "nobody"
    "read-only output file",             remux("clip.webm", "readonly.avi"), writing("readonly.avi", "opening it: Permission denied"), setup_error, "nobody"
    "output is the input, other path",   remux("clip.webm", "sub/../clip.webm"), "Cannot write 'sub/../clip.webm': it is the video file being converted.\n", setup_error, "self"
    "path of 5000 bytes: movexAttach",   attach(long_path), "", sprintf("[movexAttach: cannot open '%s': File name too long]\n", long_path), "self"
    "path of 5000 bytes: movexRemux",    remux(long_path, "out.avi"), "Cannot use the video file path: it is 5000 bytes long, at most 4999 are allowed.\n", setup_error, "self"
    "UTF-8 path: frame store",           grab(umlaut_store, 2), "", returned([3 4 3]), "self"
    "UTF-8 path: media graph",           grab(accent_video, 9), "", returned([48 64 3]), "self"
    "UTF-8 path: conversion",            [remux(accent_video, "sortie-\303\237.avi") " r = remux_video_info('sortie-\303\237.avi').frames;"], "", returned(10), "self"
    "UTF-8 path: missing file",          attach("fehlt-\303\244.store"), "", "[movexAttach: cannot open 'fehlt-\303\244.store': No such file or directory]\n", "self"
    "stream breaks off: graph frames",   "h = movexAttach('broken.webm'); r = arrayfun(@(k) decode_frame_id(movexGrab(h, k)), [0 10 20]); movexRelease(h);", "", returned([0 10 20]), "self"
    "stream breaks off: frame past it",  "h = movexAttach('broken.webm'); r = size(movexGrab(h, 50));", "", ["movexGrab: input frame number should be in [0, #frames] \n" returned([0 0])], "self"
    "stream breaks off: conversion",     [remux("broken.webm", "broken.avi") " r = remux_video_info('broken.avi').frames < 60;"], "", returned(true), "self"
    "audio-only file: movexAttach",      attach("sound.ogg"), "", ["[movexAttach: cannot play 'sound.ogg': " no_video "]\n"], "self"
    "audio-only file: movexRemux",       remux("sound.ogg", "out.avi"), "Cannot convert video file 'sound.ogg': it holds no video stream that can be decoded.\n", setup_error, "self"
    "zero-filled handle: movexGrab",     "r = movexGrab(zeros(1, 24), 0);", "", [usage "[movexGrab: Invalid Movex handle or incorrect inputs.]\n"], "self"
    "zero-filled handle: movexRelease",  "warning('off', 'backtrace'); movexRelease(zeros(1, 24)); r = [];", not_open, returned([]), "self"
    "released handle: movexGrab",        "h = movexAttach('good.store'); movexRelease(h); r = movexGrab(h, 0);", "", [usage "[movexGrab: Invalid Movex handle or incorrect inputs.]\n"], "self"
    "released handle: movexRelease",     "warning('off', 'backtrace'); h = movexAttach('good.store'); movexRelease(h); movexRelease(h); r = [];", not_open, returned([]), "self"
  };

  inputs = fixture_files ();
  digests = cellfun (@(f) file_digest (f), inputs, "UniformOutput", false);
  alive = sprintf ("alive %d\n", sum (double (frames(:, :, :, 2))(:)));
  for k = 1:rows (cases)
    [label, code, err_expected, out_expected, user] = cases{k, :};
    [err_text, out_text, status] = run_host (code, user);
    movex_expect ({err_text, out_text, status}, {err_expected, [out_expected alive], 0}, label);
    for i = 1:numel (inputs)
      movex_expect (file_digest (inputs{i}), digests{i}, sprintf ("%s: %s unchanged", label, inputs{i}));
    endfor
  endfor
  movex_expect (exist ("locked/out.avi", "file"), 0, "nothing written in the unwritable folder");
  movex_expect (fileread ("locked/open.avi"), "kept", "the writable output in the unwritable folder");
  movex_expect ({fileread("sticky/shared.avi"), {dir("sticky/.*.part").name}}, {"kept", {}},
                "another user's output in the sticky folder, and temporary files there");
endfunction

## Runs CODE in a new octave-cli, then a good read in the same host, and
## returns its standard error, its console and its exit status. USER
## "nobody": the host runs unprivileged when this test runs as root.
function [err_text, out_text, status] = run_host (code, user)
  cli = getenv ("MOVEX_OCTAVE_CLI");
  if (isempty (cli))
    error ("run_host: MOVEX_OCTAVE_CLI is not set (the test runner sets it)");
  endif
  prefix = "";
  if (strcmp (user, "nobody") && getuid () == 0)
    [status, where] = system ("command -v setpriv");
    if (status != 0)
      error ("run_host: the permission cases need setpriv to drop root's privileges");
    endif
    prefix = sprintf ("'%s' --reuid=nobody --regid=nogroup --clear-groups ", strtrim (where));
  endif
  movex_write_bytes ("child_code.m", uint8 (["try\n  " code "\n  printf ('returned %s\\n', mat2str (r));\n", ...
                                       "catch err\n  printf ('[%s]\\n', err.message);\nend\n", ...
                                       "g = movexAttach ('good.store'); f = movexGrab (g, 1); movexRelease (g);\n", ...
                                       "printf ('alive %d\\n', sum (f(:)));\n"]));
  mex_dir = fileparts (which ("movexGrab"));
  test_dir = fileparts (mfilename ("fullpath"));
  if (! isempty (prefix))
    ## A checkout under root's own home (mode 700) is closed to "nobody":
    ## that host loads copies kept here, in the test's own folder.
    mex_dir = copy_for_everyone (mex_dir, "unprivileged/mex");
    test_dir = copy_for_everyone (test_dir, "unprivileged/octave");
  endif
  paths = sprintf ("addpath ('%s'); addpath ('%s');", mex_dir, test_dir);
  ## No history: a host that may not write where it runs would report
  ## the failed save on its way out.
  status = system (sprintf ("%s'%s' --no-gui --norc --quiet --no-history --eval \"%s source ('child_code.m');\" > child_out.txt 2> child_err.txt",
                            prefix, cli, paths));
  ## An empty file reads as a 1 x 0 text; the table writes it "".
  err_text = fileread ("child_err.txt");
  out_text = fileread ("child_out.txt");
  if (isempty (err_text))
    err_text = "";
  endif
endfunction

## A copy of folder FROM at TO (below the current folder, made once) that
## every user may read and search; its full path.
function where = copy_for_everyone (from, to)
  where = fullfile (pwd (), to);
  if (! exist (where, "dir"))
    [status, output] = system (sprintf ("mkdir -p '%s' && cp -R '%s'/. '%s' && chmod -R a+rX '%s' '%s'",
                                        where, from, where, fileparts (where), where));
    if (status != 0)
      error ("copy_for_everyone %s: %s", from, output);
    endif
  endif
endfunction

## Every file made here (folders and the child's own files aside).
function files = fixture_files ()
  listing = dir ();
  listing = listing(! [listing.isdir]);
  files = setdiff ({listing.name}, {"child_code.m", "child_out.txt", "child_err.txt"});
endfunction

function digest = file_digest (file)
  digest = hash ("md5", char (movex_read_bytes (file)'));
endfunction

function chmod_or_fail (path, mode)
  [status, output] = system (sprintf ("chmod %s '%s'", mode, path));
  if (status != 0)
    error ("chmod %s %s: %s", mode, path, output);
  endif
endfunction

## A valid zlib stream of exactly LENGTH bytes holding DATA: one stored
## block per byte, padded with empty stored blocks, then the checksum.
function stream = stored_blocks_stream (data, length)
  blocks = [];
  for k = 1:numel (data)
    blocks = [blocks, 0, 1, 0, 254, 255, data(k)];
  endfor
  padding = length - 2 - numel (blocks) - 5 - 4;
  if (padding < 0 || mod (padding, 5) != 0)
    error ("stored_blocks_stream: cannot make %d bytes", length);
  endif
  blocks = [blocks, repmat([0, 0, 0, 255, 255], 1, padding / 5), 1, 0, 0, 255, 255];
  a = mod (1 + cumsum (double (data)), 65521);
  b = mod (sum (a), 65521);
  checksum = [bitshift(b, -8), bitand(b, 255), bitshift(a(end), -8), bitand(a(end), 255)];
  stream = uint8 ([120, 1, blocks, checksum]);
endfunction
