## movex_help_check (FOLDER): every module of FOLDER runs as the module and
## has a help text that names its arguments and outputs and shows an example.
function movex_help_check (folder)
  ## module, the names its help must use, a call that takes the usage path, its error
  modules = {
    "movexGrab",       {"movex_handle", "frame_number", "frame_pixmap"},        @() movexGrab (),       "movexGrab: Invalid Movex handle or incorrect inputs."
    "movexRemux",      {"input_video", "output_avi"},                           @() movexRemux (),      "movexRemux: Incorrect inputs"
    "movexAttach",     {"file", "pixel_layout", "movex_handle", "info", "frames", "frame_rate", "width", "height", "duration", "source", "codec", "container", "colour_matrix", "colour_range", "rotation"}, ...
                       @() movexAttach (),    "movexAttach: usage: [movex_handle, info] = movexAttach(file[, pixel_layout]), pixel_layout an integer (0 Planar, 1 Rgb, 2 Bgr; default 0)"
    "movexRelease",    {"movex_handle"},                                        @() movexRelease (),    "movexRelease: Invalid Movex handle or incorrect inputs."
    "movexStoreWrite", {"file", "frames", "empty_frames"},                      @() movexStoreWrite (), "movexStoreWrite: usage: movexStoreWrite(file, frames[, empty_frames]) with frames H x W x 3 x N uint8 (RGB) or H x W x N uint16 (Bayer samples), empty_frames a vector of 0-based frame numbers"
  };
  for k = 1:rows (modules)
    [name, words, bad_call, usage_error] = modules{k, :};
    movex_expect (which (name), fullfile (folder, [name ".mex"]), [name ": what runs"]);
    movex_expect (exist (fullfile (folder, [name ".m"]), "file"), 2, [name ": help file beside the module"]);
    [~, message] = movex_capture (bad_call, 0);
    movex_expect (message, usage_error, [name ": a bad call runs the module"]);

    text = get_help_text (name);
    if (isempty (strtrim (text)))
      error ("%s: the help text is empty", name);
    endif
    movex_expect (strncmp (text, name, numel (name)), true, [name ": the first line names the function"]);
    ## Whole words only: "file" must not be found inside "profile".
    missing = words(cellfun (@(w) isempty (regexp (text, ['\<' w '\>'], "once")), words));
    if (! isempty (missing))
      error ("%s: the help does not name %s", name, strjoin (missing, ", "));
    endif
    movex_expect (! isempty (strfind (text, "Example")) && ! isempty (strfind (text, [name "("])), true,
                  [name ": an example calling it"]);
    ## MATLAB reads only % comments: a ## line would end its help early.
    movex_expect (isempty (regexp (fileread (fullfile (folder, [name ".m"])), '^\s*[^%\s]', "lineanchors", "once")),
                  true, [name ": help file of % comment lines only"]);
  endfor
endfunction
