Notes about pumps, not a document yet.
END

-- a comment
