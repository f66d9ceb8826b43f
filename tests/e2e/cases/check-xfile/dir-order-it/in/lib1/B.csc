CSC B VERSION 1
  PURPOSE "first folder"
END
