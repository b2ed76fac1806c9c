## movexStoreWrite: the file it writes (header, offset table, empty frames
## as zero-length entries), its argument checks, failures that leave
## neither a partial store nor a temporary file behind, and what a store
## written over an existing file keeps.
function test_store_write ()
  ## Layout of the file as docs/frame-store.md describes it.
  kinds = {"rgb", uint8(randi ([0 255], 5, 7, 3, 4)), 0; "bayer", uint16(randi ([0 1023], 5, 7, 4)), 1};
  for k = 1:rows (kinds)
    [name, frames, kind] = kinds{k, :};
    file = [name ".store"];
    movexStoreWrite (file, frames, [1 3]);
    bytes = movex_read_bytes (file);
    movex_expect (char (bytes(1:8))', "MVXSTORE", [name ": magic"]);
    movex_expect (typecast (bytes(9:32), "uint32")', uint32 ([1 kind 7 5 4 0]), [name ": header"]);
    offsets = double (typecast (bytes(33:64), "int64"))';
    movex_expect (offsets(1), 64, [name ": first frame right after the table"]);
    lengths = diff ([offsets numel(bytes)]);
    movex_expect (lengths([2 4]), [0 0], [name ": empty frames"]);
    movex_expect (all (lengths([1 3]) > 0), true, [name ": stored frames"]);
    movex_expect (double (bytes(65)), 120, [name ": zlib stream"]);  # 0x78: deflate, 32K window
  endfor

  ## Bayer and RGB with one frame: the trailing dimension is absent.
  movexStoreWrite ("one_rgb.store", uint8 (ones (2, 2, 3)));
  movexStoreWrite ("one_bayer.store", uint16 (ones (2, 2)));
  movex_expect (typecast (movex_read_bytes ("one_rgb.store")(13:28), "uint32")', uint32 ([0 2 2 1]), "one RGB frame");
  movex_expect (typecast (movex_read_bytes ("one_bayer.store")(13:28), "uint32")', uint32 ([1 2 2 1]), "one Bayer frame");

  usage = ["movexStoreWrite: usage: movexStoreWrite(file, frames[, empty_frames]) with frames H x W x 3 x N uint8 ", ...
           "(RGB) or H x W x N uint16 (Bayer samples), empty_frames a vector of 0-based frame numbers"];
  rgb = uint8 (zeros (2, 2, 3, 3));
  movexStoreWrite ("kept.store", rgb);
  kept = movex_read_bytes ("kept.store");
  mkdir ("a_directory");
  bad_calls = {
    "no arguments",          @() movexStoreWrite (),                              usage
    "frames missing",        @() movexStoreWrite ("kept.store"),                  usage
    "four arguments",        @() movexStoreWrite ("kept.store", rgb, [], 1),      usage
    "numeric file name",     @() movexStoreWrite (1, rgb),                        usage
    "double frames",         @() movexStoreWrite ("kept.store", double (rgb)),    usage
    "uint8 without planes",  @() movexStoreWrite ("kept.store", uint8 (zeros (2, 2, 2))), usage
    "uint16 4-D",            @() movexStoreWrite ("kept.store", uint16 (zeros (2, 2, 3, 2))), usage
    "empty file name",       @() movexStoreWrite ("", rgb),                       "movexStoreWrite: the file name is empty or not a character row"
    "no rows",               @() movexStoreWrite ("kept.store", uint8 (zeros (0, 2, 3))), "movexStoreWrite: frame size 2 x 0 is not positive"
    "empty frame too big",   @() movexStoreWrite ("kept.store", rgb, [0 3]),      "movexStoreWrite: empty frame number 3 is not one of the frames 0 to 2"
    "empty frame negative",  @() movexStoreWrite ("kept.store", rgb, -1),         "movexStoreWrite: empty frame number -1 is not one of the frames 0 to 2"
    "empty frame fraction",  @() movexStoreWrite ("kept.store", rgb, 0.5),        "movexStoreWrite: empty frame number 0.5 is not one of the frames 0 to 2"
    "empty frames matrix",   @() movexStoreWrite ("kept.store", rgb, [0 1; 1 0]), "movexStoreWrite: empty_frames must be a vector of frame numbers"
    "empty frames text",     @() movexStoreWrite ("kept.store", rgb, "1"),        "movexStoreWrite: empty_frames must be a vector of frame numbers"
    "missing directory",     @() movexStoreWrite ("no/such/dir.store", rgb),      "movexStoreWrite: cannot create a temporary file beside 'no/such/dir.store': No such file or directory"
    "target is a directory", @() movexStoreWrite ("a_directory", rgb),            "movexStoreWrite: cannot complete 'a_directory': Is a directory"
  };
  for k = 1:rows (bad_calls)
    [~, message] = movex_capture (bad_calls{k, 2}, 0);
    movex_expect (message, bad_calls{k, 3}, bad_calls{k, 1});
  endfor
  movex_expect (movex_read_bytes ("kept.store"), kept, "the existing store after the refused writes");
  listing = dir ();
  names = sort ({listing(! ismember ({listing.name}, {".", ".."})).name});
  movex_expect (names, sort ({"a_directory", "bayer.store", "kept.store", "one_bayer.store", "one_rgb.store", "rgb.store"}),
                "files left in the directory");

  ## Integer classes for empty_frames; a store of empty frames only.
  movexStoreWrite ("blank.store", rgb, int32 ([2 0 1 1]));
  h = movexAttach ("blank.store");
  movex_expect (movexGrab (h, 2), zeros (2, 2, 3), "all frames empty");
  movexRelease (h);

  ## Over an existing file: a symbolic link stays a link and the file it
  ## names gets the store, with the permissions it had; a name as long as
  ## the file system allows (255 bytes) is written.
  movex_write_bytes ("private.store", "old");
  [status, output] = system ("chmod 600 private.store");
  movex_expect (status, 0, ["chmod: " output]);
  symlink ("private.store", "link.store");
  long_name = [repmat("s", 1, 249) ".store"];
  for target = {"link.store", long_name}
    movexStoreWrite (target{1}, rgb);
    h = movexAttach (target{1});
    movex_expect (movexGrab (h, 2), double (rgb(:, :, :, 3)), [target{1}(1:10) ": frame 2 read back"]);
    movexRelease (h);
  endfor
  movex_expect ({S_ISLNK(lstat ("link.store").mode), readlink("link.store"), ...
                 dec2base(bitand (stat ("private.store").mode, 511), 8), {dir(".*.part").name}},
                {true, "private.store", "600", {}}, "the link, its file's permissions, temporary files left");
endfunction
