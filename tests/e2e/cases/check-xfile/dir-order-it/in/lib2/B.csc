CSC B VERSION 2
  PURPOSE "second folder"
END
